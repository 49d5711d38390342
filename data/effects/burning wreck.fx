// Flames and black smoke over a knocked-out vehicle that burn out in half a
// minute (the wreck's own smoke lasts).
{
	struct GPEffectComponent*[] Components = 2 
	{
		GPParticleEffect
		{
			string EffectName = "flames";
			int Layer = 1;
			float Duration = 30;
			bool Wind = false;
			struct GPParticleEmitter*[] Emitters = 1 
			{
				GPParticleEmitterSphere
				{
					float LifeTime = 0.7;
					float LifeTimeRandom = 0.2;
					float NumInitialParticles = 4;
					float DirectionalVelocity = 2;
					float OrthogonalVelocity = 0.3;
					float_m Size = 1.2;
					float_m Radius = 0.6;
					struct GPCurveScalar* NumParticles = GPCurveLinearScalar
					{
						int LoopStart = -1;
						int LoopEnd = -1;
						struct GPCurveScalarKey[] Keys = 1 
						{
						{
							float Time = 0;
							float Value = 12;
						}
						};
					};
				}
			};
			struct GPParticleRenderer* Renderer = GPParticleRendererSprite
			{
				string Particle = "effects_data/particle_puff.par";
				enum GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_ADD;
				color Color = {1, 0.5, 0.1, 1};
				struct GPCurveScalar* Alpha = GPCurveLinearScalar
				{
					int LoopStart = -1;
					int LoopEnd = -1;
					struct GPCurveScalarKey[] Keys = 2 
					{
					{
						float Time = 0;
						float Value = 1;
					},
					{
						float Time = 1;
						float Value = 0;
					}
					};
				};
				struct GPCurveScalar* Size = GPCurveLinearScalar
				{
					int LoopStart = -1;
					int LoopEnd = -1;
					struct GPCurveScalarKey[] Keys = 2 
					{
					{
						float Time = 0;
						float Value = 1;
					},
					{
						float Time = 1;
						float Value = 0.5;
					}
					};
				};
			};
		},
		GPParticleEffect
		{
			string EffectName = "smoke";
			int Layer = 1;
			float Duration = 30;
			struct GPParticleEmitter*[] Emitters = 1 
			{
				GPParticleEmitterSphere
				{
					float LifeTime = 6;
					float LifeTimeRandom = 2;
					float NumInitialParticles = 2;
					float DirectionalVelocity = 2;
					float OrthogonalVelocity = 0.4;
					float_m Size = 2.5;
					float_m SizeRandom = 0.8;
					float_m Radius = 0.6;
					vector3 RelativePosition = {0, 1, 0};
					struct GPCurveScalar* NumParticles = GPCurveLinearScalar
					{
						int LoopStart = -1;
						int LoopEnd = -1;
						struct GPCurveScalarKey[] Keys = 1 
						{
						{
							float Time = 0;
							float Value = 4;
						}
						};
					};
				}
			};
			struct GPParticleRenderer* Renderer = GPParticleRendererCloud
			{
				string Particle = "effects_data/particle_puff.par";
				enum GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_BLEND;
				color Color = {0.2, 0.2, 0.2, 1};
				struct GPCurveScalar* Alpha = GPCurveLinearScalar
				{
					int LoopStart = -1;
					int LoopEnd = -1;
					struct GPCurveScalarKey[] Keys = 2 
					{
					{
						float Time = 0;
						float Value = 0.6;
					},
					{
						float Time = 1;
						float Value = 0;
					}
					};
				};
				struct GPCurveScalar* Size = GPCurveLinearScalar
				{
					int LoopStart = -1;
					int LoopEnd = -1;
					struct GPCurveScalarKey[] Keys = 2 
					{
					{
						float Time = 0;
						float Value = 1;
					},
					{
						float Time = 1;
						float Value = 3;
					}
					};
				};
			};
		}
	};
}
