// A bomb: a large burst, debris that bounces and a column of smoke.
{
	struct GPEffectComponent*[] Components = 7 
	{
		GPParticleEffect
		{
			string EffectName = "fire";
			int Layer = 1;
			float Duration = 0.3;
			bool Wind = false;
			struct GPParticleEmitter*[] Emitters = 1 
			{
				GPParticleEmitterSphere
				{
					float LifeTime = 0.6;
					float NumInitialParticles = 30;
					float DirectionalVelocity = 6;
					float OrthogonalVelocity = 6;
					float_m Size = 3;
					float_m Radius = 2;
					struct GPCurveScalar* NumParticles = GPCurveLinearScalar
					{
						int LoopStart = -1;
						int LoopEnd = -1;
						struct GPCurveScalarKey[] Keys = 1 
						{
						{
							float Time = 0;
							float Value = 0;
						}
						};
					};
				}
			};
			struct GPParticleRenderer* Renderer = GPParticleRendererSprite
			{
				string Particle = "effects_data/particle_puff.par";
				enum GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_ADD;
				color Color = {1, 0.6, 0.2, 1};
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
						float Value = 2;
					}
					};
				};
			};
		},
		GPParticleEffect
		{
			string EffectName = "debris";
			int Layer = 1;
			float Duration = 0.2;
			bool Wind = false;
			struct GPParticleEmitter*[] Emitters = 1 
			{
				GPParticleEmitterSphere
				{
					float LifeTime = 3;
					float NumInitialParticles = 40;
					float DirectionalVelocity = 18;
					float DirectionalVelocityRandom = 6;
					float OrthogonalVelocity = 8;
					float Spin = 4;
					float SpinRandom = 4;
					float_m Size = 0.4;
					float_m Radius = 1;
					struct GPCurveScalar* NumParticles = GPCurveLinearScalar
					{
						int LoopStart = -1;
						int LoopEnd = -1;
						struct GPCurveScalarKey[] Keys = 1 
						{
						{
							float Time = 0;
							float Value = 0;
						}
						};
					};
				}
			};
			struct GPParticleDeflectors Deflectors = 
			{
				struct GPParticleDeflector* TerrainDeflector = GPParticleDeflectorBounce
				{
					float BounceCoefficient = 0.3;
					float FrictionCoefficient = 0.5;
				};
			};
			struct GPParticleRenderer* Renderer = GPParticleRendererTape
			{
				string Particle = "effects_data/particle_streak.par";
				enum GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_BLEND;
				color Color = {0.3, 0.25, 0.2, 1};
				struct GPCurveScalar* Alpha = GPCurveLinearScalar
				{
					int LoopStart = -1;
					int LoopEnd = -1;
					struct GPCurveScalarKey[] Keys = 1 
					{
					{
						float Time = 0;
						float Value = 1;
					}
					};
				};
				struct GPCurveScalar* Size = GPCurveLinearScalar
				{
					int LoopStart = -1;
					int LoopEnd = -1;
					struct GPCurveScalarKey[] Keys = 1 
					{
					{
						float Time = 0;
						float Value = 0.3;
					}
					};
				};
				float_m Tesselation = 0.5;
				float TextureScale = 2;
				float DecayTime = 0.5;
				struct GPCurveScalar* DecayAlpha = GPCurveLinearScalar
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
			};
		},
		GPParticleEffect
		{
			string EffectName = "smoke";
			int Layer = 1;
			float Duration = 3;
			struct GPParticleEmitter*[] Emitters = 1 
			{
				GPParticleEmitterCylinder
				{
					float LifeTime = 6;
					float LifeTimeRandom = 2;
					float NumInitialParticles = 10;
					float DirectionalVelocity = 2.5;
					float OrthogonalVelocity = 0.5;
					float_m Size = 4;
					float_m SizeRandom = 1;
					float_m Radius = 2;
					float_m Height = 1;
					struct GPCurveScalar* NumParticles = GPCurveLinearScalar
					{
						int LoopStart = -1;
						int LoopEnd = -1;
						struct GPCurveScalarKey[] Keys = 1 
						{
						{
							float Time = 0;
							float Value = 8;
						}
						};
					};
				}
			};
			struct GPParticleRenderer* Renderer = GPParticleRendererCloud
			{
				string Particle = "effects_data/particle_puff.par";
				enum GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_BLEND;
				color Color = {0.35, 0.35, 0.35, 1};
				struct GPCurveScalar* Alpha = GPCurveLinearScalar
				{
					int LoopStart = -1;
					int LoopEnd = -1;
					struct GPCurveScalarKey[] Keys = 2 
					{
					{
						float Time = 0;
						float Value = 0.7;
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
		},
		GPLightEffect
		{
			string EffectName = "flash";
			float Duration = 0.5;
			color Color = {1, 0.7, 0.35, 1};
			struct GPCurveScalar* Brightness = GPCurveLinearScalar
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
					float Time = 0.5;
					float Value = 0;
				}
				};
			};
			float_m MinRange = 2;
			float_m MaxRange = 25;
		},
		GPCameraShakeEffect
		{
			string EffectName = "shake";
			float Duration = 0.8;
			float Strength = 1.0;
			struct GPCurveScalar* Amplitude = GPCurveLinearScalar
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
		},
		GPDecalEffect
		{
			string EffectName = "scorch";
			float Duration = 40;
			materialfilename[] Materials = 1 
			{
				"decals/scorch.mat"
			};
			enum GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_BLEND;
			struct GPCurveScalar* Alpha = GPCurveLinearScalar
			{
				int LoopStart = -1;
				int LoopEnd = -1;
				struct GPCurveScalarKey[] Keys = 3 
				{
				{
					float Time = 0;
					float Value = 1;
				},
				{
					float Time = 30.0;
					float Value = 1;
				},
				{
					float Time = 40;
					float Value = 0;
				}
				};
			};
			struct GPCurveScalar* Size = GPCurveLinearScalar
			{
				int LoopStart = -1;
				int LoopEnd = -1;
				struct GPCurveScalarKey[] Keys = 1 
				{
				{
					float Time = 0;
					float Value = 3;
				}
				};
			};
		},
		GPSoundEffect
		{
			string EffectName = "bang";
			float Duration = 0.1;
			soundfilename[] SoundFileNames = 1 
			{
				"sounds/effects/bomb_explosion_1.wav"
			};
			float Volume = 1;
			float_m MinRange = 10;
			float_m MaxRange = 500;
		}
	};
}
